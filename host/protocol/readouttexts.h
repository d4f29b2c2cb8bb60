// The texts of the twelve readouts a TXT log row is made of (Edit1..Edit12): roll, pitch
// and yaw as "###0.00" with an injected decimal separator, then the acc, gyr and mag x, y, z
// counts in decimal. One of it, registered as a sink, serves both the TXT log's row and,
// in the window, the boxes: a frame's texts are worked out once, when the first of them asks
// (the log at the block's end, the boxes at the frame they draw), and only for the latest
// frame of each group.
#ifndef KQ_PROTOCOL_READOUTTEXTS_H
#define KQ_PROTOCOL_READOUTTEXTS_H

#include <array>
#include <string>
#include <string_view>

#include "protocol/decodersink.h"
#include "protocol/livedata.h"
#include "protocol/logrow.h"

namespace kq {

// What the boxes show before their first frame.
inline constexpr std::string_view kAngleTextBeforeData = "       0.00";
inline constexpr std::string_view kCountTextBeforeData = "     0";

class ReadoutTexts : public DecoderSink {
 public:
  using Fields = std::array<std::string, kLogFieldCount>;
  // Three angles, then nine counts, as before the first frame.
  static Fields FieldsBeforeData();

  explicit ReadoutTexts(std::string decimalSeparator, Fields initial = FieldsBeforeData());

  // A group keeps its texts until a frame of it comes. The values are taken as the run
  // hands them, so the texts are those of the block to every call after its last run,
  // whichever sink was registered first.
  void OnFrames(const FrameRun& run) override;

  // Works out the texts of the groups that got a frame since the last call; true when
  // any did.
  bool Update();
  // The texts now (after Update).
  const Fields& fields() {
    Update();
    return fields_;
  }
  // The TXT log row of the texts now (Update, then FormatLogRow), without its line end.
  std::string Row();

 private:
  std::string decimalSeparator_;
  Fields fields_;
  LiveData latest_;
  std::array<bool, 5> dirty_{};  // by ChartGroup: Euler and the three sensor triples
};

}  // namespace kq

#endif  // KQ_PROTOCOL_READOUTTEXTS_H
