// PC build of the chip layer: the peripheral handles are simulated devices (sim.h).
#ifndef KQXX_KIT_SIM_KIT_TARGET_H
#define KQXX_KIT_SIM_KIT_TARGET_H

#include <stdint.h>

struct GPIO_TypeDef {
  uint8_t port;  // 0 = A, 1 = B, 2 = C
};
struct USART_TypeDef {
  uint8_t index;  // 1 = USART1
};

extern GPIO_TypeDef kit_sim_gpioa;
extern GPIO_TypeDef kit_sim_gpiob;
extern GPIO_TypeDef kit_sim_gpioc;
extern USART_TypeDef kit_sim_usart1;

#define GPIOA (&kit_sim_gpioa)
#define GPIOB (&kit_sim_gpiob)
#define GPIOC (&kit_sim_gpioc)
#define USART1 (&kit_sim_usart1)

void NVIC_EnableIRQ(IRQn_Type IRQn);
void NVIC_DisableIRQ(IRQn_Type IRQn);

#endif  // KQXX_KIT_SIM_KIT_TARGET_H
