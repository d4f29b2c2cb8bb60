// Hands what the decoder reports to the window's parts: readouts, the 3D
// view, the PID grid and, at the end of each block, the data log.
#ifndef KQ_APP_FORMSINK_H
#define KQ_APP_FORMSINK_H

#include <functional>

#include "protocol/decodersink.h"

class QScrollBar;

namespace kq {

class AttitudeView;
class ReadoutPanel;

class FormSink : public DecoderSink {
 public:
  FormSink(ReadoutPanel& readout, AttitudeView& view, const QScrollBar& offset)
      : readout_(readout), view_(view), offset_(offset) {}

  std::function<void(const PidGains&)> showPid;
  std::function<void()> writeLogRow;

  void OnHexByte(uint8_t b) override { OnHexBytes({&b, 1}); }
  void OnHexBytes(std::span<const uint8_t> bytes) override;
  void OnLineEnd() override;
  void OnAngleStats(const LiveData& live) override;
  void OnEuler(const LiveData& live) override;
  void OnAttitude(const LiveData& live, AttitudeMapping mapping) override;
  void OnTriple(ChartGroup group, const LiveData& live) override;
  void OnQuaternion(const LiveData& live) override;
  void OnStatus(std::span<const uint16_t> values) override;
  void OnRanges(std::span<const uint16_t> values) override;
  void OnPid(const PidGains& gains) override;
  void OnBlockEnd() override;
  void OnRxTotal(int32_t rxByteTotal) override;

 private:
  ReadoutPanel& readout_;
  AttitudeView& view_;
  const QScrollBar& offset_;
};

}  // namespace kq

#endif  // KQ_APP_FORMSINK_H
