// The activity LED: port clock on, push-pull output at 50 MHz, driven high.
#include "LED.h"

void LED_Int(GPIO_TypeDef* GPIOx, uint16_t GPIO_PinX, uint32_t time) {
  GPIO_InitTypeDef GPIO_X;
  RCC_APB2PeriphClockCmd(time, ENABLE);  // `time` is the port's clock-enable bit
  GPIO_X.GPIO_Pin = GPIO_PinX;
  GPIO_X.GPIO_Speed = GPIO_Speed_50MHz;
  GPIO_X.GPIO_Mode = GPIO_Mode_Out_PP;
  GPIO_Init(GPIOx, &GPIO_X);
  GPIO_SetBits(GPIOx, GPIO_PinX);
}
