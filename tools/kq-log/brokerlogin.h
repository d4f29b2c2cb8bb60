// The broker's user name and password, from a file only its owner may read or from the
// environment: never from the command line, which every user's `ps` shows.
#ifndef KQ_TOOLS_KQLOG_BROKERLOGIN_H
#define KQ_TOOLS_KQLOG_BROKERLOGIN_H

#include <QString>
#include <optional>

namespace kq::log {

struct BrokerLogin {
  QString username;
  QString password;
};

// The variables LoginFromEnvironment reads.
inline constexpr char kUserVariable[] = "KQ_MQTT_USERNAME";
inline constexpr char kPasswordVariable[] = "KQ_MQTT_PASSWORD";

// The file's first line is the user name, its second the password (a CR before the line
// end is no part of either). Refused, with the reason in *why, when the file cannot be
// read, is no regular file, may be read by its group or by others, or lacks either line.
std::optional<BrokerLogin> ReadLoginFile(const QString& path, QString* why);

// KQ_MQTT_USERNAME and KQ_MQTT_PASSWORD; none when neither is set.
std::optional<BrokerLogin> LoginFromEnvironment();

}  // namespace kq::log

#endif  // KQ_TOOLS_KQLOG_BROKERLOGIN_H
