// The nine-cell PID grid: "写" sends the gains in one PID write frame, "读" asks the
// module for its gains, and the module's FT_PID answer is shown in the grid.
#ifndef KQ_PANEL_PIDEXCHANGE_H
#define KQ_PANEL_PIDEXCHANGE_H

#include <optional>

#include "protocol/decodersink.h"
#include "protocol/frames.h"

namespace kq {

class PanelContext;

// A sink of the decoder for the module's FT_PID answer.
class PidExchange : public DecoderSink {
 public:
  explicit PidExchange(PanelContext& context) : context_(context) {}

  // Button1 "读": the read request A5 02.
  void Read();
  // Button2 "写": the write frame of the nine cells, or one message for the first bad cell.
  void Write();
  // The decoder's FT_PID: the gains into the grid as plain unsigned decimals.
  void ShowPidGains(const PidGains& gains);
  // The grid shows the run's last FT_PID answer.
  void OnFrames(const FrameRun& run) override;

 private:
  // The grid's gains; none (after its message) when a cell is not a gain.
  std::optional<PidGains> ReadGrid() const;

  PanelContext& context_;
};

}  // namespace kq

#endif  // KQ_PANEL_PIDEXCHANGE_H
