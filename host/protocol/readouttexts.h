// The texts of the twelve readouts a TXT log row is made of (Edit1..Edit12): roll, pitch
// and yaw as "###0.00" with an injected decimal separator, then the acc, gyr and mag x, y, z
// counts in decimal. The window's boxes show them; a program without boxes logs the same row.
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

class ReadoutTexts : public NullSink {
 public:
  using Fields = std::array<std::string, kLogFieldCount>;
  // Three angles, then nine counts, as before the first frame.
  static Fields FieldsBeforeData();

  explicit ReadoutTexts(std::string decimalSeparator, Fields initial = FieldsBeforeData());

  // A group keeps its texts until a frame of it comes; the texts are worked out once per
  // block, for the latest frame of each group.
  void OnEuler(const LiveData& live) override;
  void OnTriple(ChartGroup group, const LiveData& live) override;
  void OnBlockEnd() override { Update(); }

  // Works out the texts of the groups that got a frame since the last call; true when
  // any did.
  bool Update();
  const Fields& fields() const { return fields_; }
  // The TXT log row of the fields (FormatLogRow), without its line end.
  std::string Row() const;

 private:
  std::string decimalSeparator_;
  Fields fields_;
  LiveData latest_;
  std::array<bool, 5> dirty_{};  // by ChartGroup: Euler and the three sensor triples
};

}  // namespace kq

#endif  // KQ_PROTOCOL_READOUTTEXTS_H
