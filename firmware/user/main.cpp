// KQXX_USART: brings the board up, starts the module's Euler output, then relays for ever.
#include "relay.h"

int main() {
  relay_start();
  for (;;) relay_pass();
}
