#include "link/settingssaver.h"

namespace kq {

SettingsSaver::SettingsSaver(QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(1);  // one at a time keeps the order the user chose in
}

SettingsSaver::~SettingsSaver() { Wait(); }

void SettingsSaver::Save(Write write) {
  pool_.start([this, write = std::move(write)] {
    if (const std::optional<QString> error = write()) {
      QMetaObject::invokeMethod(
          this, [this, message = *error] { emit failed(message); }, Qt::QueuedConnection);
    }
  });
}

void SettingsSaver::Wait() { pool_.waitForDone(); }

}  // namespace kq
