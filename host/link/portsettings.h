// The line settings the user last opened a port with, kept in one INI file.
#ifndef KQ_LINK_PORTSETTINGS_H
#define KQ_LINK_PORTSETTINGS_H

#include <QString>
#include <optional>

#include "link/optionkeys.h"

namespace kq {

// What the settings boxes show, as text.
struct PortSettingsText {
  QString port;
  QString baudRate;
  QString dataBits;
  QString parity;
  QString stopBits;
  QString model;  // written, never read back
};

// A whole decimal number, or "0x" and hexadecimal digits; surrounding blanks allowed.
std::optional<int> ParseWholeNumber(const QString& text);

// The message shown when a text is not a whole number.
QString NotAnIntegerMessage(const QString& text);

class PortSettingsFile {
 public:
  explicit PortSettingsFile(QString path = DefaultPath());

  static QString DefaultPath();
  const QString& path() const { return path_; }

  // Creates the folder when missing (not checked) and returns `defaults` with each
  // saved key that reads well put in its place. The model is never restored.
  PortSettingsText Load(const PortSettingsText& defaults) const;

  // Writes the six keys, replacing the file atomically and keeping its other lines
  // byte for byte. On failure returns the message for the user: "Unable to read %1"
  // when the file is there but unreadable (it is left alone), else "Unable to write to %1".
  std::optional<QString> Save(const PortSettingsText& settings) const;

  // The program's own settings, section "Options" of the same file (optionkeys.h), as the
  // key's type: its default when the file, section or key is missing or the value is bad.
  template <typename T>
  T Get(OptionKey<T> key) const {
    return ReadOption(key, Option(key.name()));
  }
  // Writes that one key the way Save writes its keys; on failure returns the message.
  template <typename T>
  std::optional<QString> Set(OptionKey<T> key, const T& value) const {
    return SetOption(key.name(), OptionText(value));
  }

  // A key's text as saved (nullopt when missing), and writing it: what Get and Set are made of.
  std::optional<QString> Option(const QString& key) const;
  std::optional<QString> SetOption(const QString& key, const QString& value) const;

 private:
  QString path_;
};

}  // namespace kq

#endif  // KQ_LINK_PORTSETTINGS_H
