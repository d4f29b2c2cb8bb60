/*
 * Moves the nine gains between the grid's edit boxes and the module. Going out, both handlers call
 * BeginSend, then refuse an unset model, and only then hand hex text to Send; a write first turns
 * the whole grid into numbers, so one bad cell stops the frame. Coming in, a decoder run with a
 * PID answer overwrites the boxes. The boxes, kCells and the gains share one index in wire order.
 */
#include "panel/pidexchange.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QString>
#include <algorithm>
#include <limits>
#include <string>

#include "link/portsettings.h"
#include "link/reporter.h"
#include "panel/panelcontext.h"
#include "protocol/hextext.h"

namespace kq {
namespace {

struct PidCell {
  const char* edit;  // the box's name, for the message
  const char* axis;  // row heading
  const char* gain;  // column heading
};

// Wire order of the gains: R_P, R_I, R_D, P_P, P_I, P_D, Y_P, Y_I, Y_D.
constexpr PidCell kCells[wire::kPidGainCount] = {
    {"Edit23", "Roll", "P"},  {"Edit24", "Roll", "I"},  {"Edit25", "Roll", "D"},
    {"Edit26", "Pitch", "P"}, {"Edit27", "Pitch", "I"}, {"Edit28", "Pitch", "D"},
    {"Edit29", "Yaw", "P"},   {"Edit30", "Yaw", "I"},   {"Edit31", "Yaw", "D"},
};

constexpr int kGainMax = std::numeric_limits<uint16_t>::max();

}  // namespace

void PidExchange::ShowPidGains(const PidGains& gains) {
  for (std::size_t i = 0; i < gains.size(); ++i) {
    context_.controls().pidCells[i]->setText(QString::number(gains[i]));
  }
}

void PidExchange::OnFrames(const FrameRun& run) {
  // Only the newest answer of the run matters, since an older one would be overwritten at once; a
  // run without one leaves the grid, typed text included, as it is.
  const FrameReport* f = run.Last(FrameReport::Bit(FrameReport::kPid));
  if (f == nullptr) return;
  PidGains gains{};
  std::copy_n(f->fields.begin(), gains.size(), gains.begin());
  ShowPidGains(gains);
}

void PidExchange::Read() {
  if (!context_.BeginSend()) return;
  if (context_.model() == ModuleModel::kNone) {
    context_.RefuseNoModel();
    return;
  }
  context_.Send(QString::fromStdString(FormatHexBytes(kPidReadRequest, "")));
}

void PidExchange::Write() {
  if (!context_.BeginSend()) return;
  if (context_.model() == ModuleModel::kNone) {
    context_.RefuseNoModel();
    return;
  }
  // ReadGrid has already told the user about the bad cell, so an empty result simply ends here.
  if (const std::optional<PidGains> gains = ReadGrid()) {
    context_.Send(QString::fromStdString(PidWriteHexText(*gains)));
  }
}

std::optional<PidGains> PidExchange::ReadGrid() const {
  PidGains gains{};
  for (std::size_t i = 0; i < gains.size(); ++i) {
    const PidCell& cell = kCells[i];
    const QString text = context_.controls().pidCells[i]->text();
    const std::optional<int> value = ParseWholeNumber(text);
    if (!value) {
      context_.reporter().Error(NotAnIntegerMessage(text));
      return std::nullopt;
    }
    // Keeping only the low 16 bits would send a different gain than the one typed.
    if (*value < 0 || *value > kGainMax) {
      context_.reporter().Message(
          QCoreApplication::translate(
              "kq::PidExchange", "PID参数 %1 %2（%3）的值 %4 超出范围，请输入 0 到 %5 之间的整数")
              .arg(QString::fromLatin1(cell.axis), QString::fromLatin1(cell.gain),
                   QString::fromLatin1(cell.edit), text.trimmed(), QString::number(kGainMax)));
      return std::nullopt;
    }
    // Exact after the range check: 65535 fits, whereas 65536 would have wrapped to 0 and -1 to
    // 65535.
    gains[i] = static_cast<uint16_t>(*value);
  }
  return gains;
}

}  // namespace kq
