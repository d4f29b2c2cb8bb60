// The 3D view as a sink of the decoder: each Euler frame turns the box, with
// the offset slider's position added.
#ifndef KQ_VIEW_ATTITUDESINK_H
#define KQ_VIEW_ATTITUDESINK_H

#include <QScrollBar>

#include "protocol/decodersink.h"
#include "view/attitudeview.h"

namespace kq {

class AttitudeSink : public DecoderSink {
 public:
  AttitudeSink(AttitudeView& view, const QScrollBar& offset) : view_(view), offset_(offset) {}
  // The box shows the latest angles only: it is drawn at the frame clock's pace.
  void OnFrames(const FrameRun& run) override {
    if (const FrameReport* last = run.Last(FrameReport::kEulerKinds))
      view_.ApplyAttitude(last->Mapping(), *run.after, offset_.value());
  }

 private:
  AttitudeView& view_;
  const QScrollBar& offset_;
};

}  // namespace kq

#endif  // KQ_VIEW_ATTITUDESINK_H
