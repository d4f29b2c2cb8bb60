// Latest values decoded from the module; one instance lives for the whole program.
#ifndef KQ_PROTOCOL_LIVEDATA_H
#define KQ_PROTOCOL_LIVEDATA_H

#include <cstdint>

namespace kq {

// Value groups of the chart; 0 means none.
enum ChartGroup : uint8_t {
  kGroupNone = 0,
  kGroupEuler = 1,
  kGroupAcc = 2,
  kGroupGyr = 3,
  kGroupMag = 4,
};

// Full-scale ranges of the sensors, in the order acc (+-g), gyr (+-deg/s), mag (+-uT); 0 where
// the range is not known.
struct SensorRanges {
  uint16_t fullScale[3] = {0, 0, 0};
};

struct LiveData {
  float roll = 0, pitch = 0, yaw = 0;  // degrees
  int16_t acc[3] = {0, 0, 0};          // raw counts
  int16_t gyr[3] = {0, 0, 0};
  int16_t mag[3] = {0, 0, 0};
  float quat[4] = {0, 0, 0, 0};  // q0 is the scalar part
  // Which of the values above a frame has given: until then they are unknown, not 0.
  bool quatReceived = false;
  bool sensorReceived[3] = {false, false, false};  // acc, gyr, mag
  // As the last FT_RANGE frame gave them; a model that sends fewer keeps the others.
  SensorRanges ranges;
};

// The x, y, z counts of a sensor group (kGroupAcc..kGroupMag; any other gives mag's).
template <typename Data>  // LiveData or const LiveData
auto SensorTriple(Data& d, int group) {
  return group == kGroupAcc ? d.acc : group == kGroupGyr ? d.gyr : d.mag;
}

}  // namespace kq

#endif  // KQ_PROTOCOL_LIVEDATA_H
