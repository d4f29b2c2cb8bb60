// A result or the reason there is none. Every analysis returns one: a user's recording can be
// too short, cover too little or be degenerate, and that is a message, never a crash.
#ifndef KQ_ANALYSIS_OUTCOME_H
#define KQ_ANALYSIS_OUTCOME_H

#include <string>
#include <utility>
#include <variant>

namespace kq::analysis {

enum class ErrorKind {
  kTooFewSamples,      // fewer samples than the analysis needs
  kTooLittleCoverage,  // the samples cover too little of the sphere
  kDegenerate,         // the data do not determine the result (flat, collinear, not finite)
  kNoRest,             // no span where the module lay still
  kBadInput,           // an argument outside what the analysis takes (rate, lengths)
};

struct Error {
  ErrorKind kind;
  std::string message;  // one line, for the user
};

template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}      // NOLINT: implicit, like a return value
  Outcome(Error error) : v_(std::move(error)) {}  // NOLINT
  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<T>(v_); }
  T& value() { return std::get<T>(v_); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<Error>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace kq::analysis

#endif  // KQ_ANALYSIS_OUTCOME_H
