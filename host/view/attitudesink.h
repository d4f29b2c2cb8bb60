// The 3D view as a sink of the decoder: each Euler frame turns the box, with
// the offset slider's position added.
#ifndef KQ_VIEW_ATTITUDESINK_H
#define KQ_VIEW_ATTITUDESINK_H

#include <QScrollBar>

#include "protocol/decodersink.h"
#include "view/attitudeview.h"

namespace kq {

class AttitudeSink : public NullSink {
 public:
  AttitudeSink(AttitudeView& view, const QScrollBar& offset) : view_(view), offset_(offset) {}
  void OnAttitude(const LiveData& live, AttitudeMapping mapping) override {
    view_.ApplyAttitude(mapping, live, offset_.value());
  }
  // The box shows the latest angles only: it is drawn at the frame clock's pace.
  void OnFrames(const FrameRun& run) override {
    if (const FrameReport* last = run.Last(FrameReport::kEulerKinds)) {
      OnAttitude(*run.after, last->kind == FrameReport::kKq10Euler ? AttitudeMapping::kKq10
                                                                   : AttitudeMapping::kUpload);
    }
  }

 private:
  AttitudeView& view_;
  const QScrollBar& offset_;
};

}  // namespace kq

#endif  // KQ_VIEW_ATTITUDESINK_H
