// Message boxes a benchmark cannot answer: each is printed to standard error.
#ifndef KQ_BENCH_PRINTINGDIALOGS_H
#define KQ_BENCH_PRINTINGDIALOGS_H

#include <QString>
#include <cstdio>

#include "link/dialogs.h"

namespace kq::bench {

class PrintingDialogs : public Dialogs {
 public:
  void Notice(const QString& t) override { std::fprintf(stderr, "box: %s\n", qPrintable(t)); }
  void Message(const QString& t) override { Notice(t); }
  void Error(const QString& t) override { Notice(t); }
};

}  // namespace kq::bench

#endif  // KQ_BENCH_PRINTINGDIALOGS_H
