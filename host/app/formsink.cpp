/*
 * Forwards each decoder report straight to the readout panel or the 3D view, keeping no data of
 * its own. PID gains and log rows go through two callbacks that the owner may leave unset.
 */
#include "app/formsink.h"

#include <QScrollBar>

#include "view/attitudeview.h"
#include "view/readoutpanel.h"

namespace kq {

void FormSink::OnHexBytes(std::span<const uint8_t> bytes) { readout_.HexLogBytes(bytes); }
void FormSink::OnLineEnd() { readout_.HexLogLineEnd(); }
void FormSink::OnAngleStats(const LiveData& live) { readout_.UpdateAngleStats(live); }
void FormSink::OnEuler(const LiveData& live) { readout_.ShowEuler(live); }
void FormSink::OnAttitude(const LiveData& live, AttitudeMapping mapping) {
  // The slider is read on each call, so moving it takes effect with the next attitude.
  view_.ApplyAttitude(mapping, live, offset_.value());
}
void FormSink::OnTriple(ChartGroup group, const LiveData& live) {
  readout_.ShowTriple(group, live);
}
void FormSink::OnQuaternion(const LiveData& live) { readout_.ShowQuaternion(live); }
void FormSink::OnStatus(std::span<const uint16_t> values) { readout_.ShowStatus(values); }
void FormSink::OnRanges(std::span<const uint16_t> values) { readout_.ShowRanges(values); }
void FormSink::OnPid(const PidGains& gains) {
  // Calling an empty std::function would throw, so an unset callback is skipped.
  if (showPid) showPid(gains);
}
void FormSink::OnBlockEnd() {
  // The log row reads the boxes, so they must show this block's values first.
  readout_.Flush();
  if (writeLogRow) writeLogRow();
}
void FormSink::OnRxTotal(int32_t rxByteTotal) { readout_.ShowRxTotal(rxByteTotal); }

}  // namespace kq
