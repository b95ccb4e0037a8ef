export { ZorbPlayer, ZorbMessage, ZorbMessageType, ZorbInfo, ZorbPlayerState, ZorbPlayerEvent, ZorbMessageCallback,
  ZorbErrorCallback } from './src/main/ets/player/ZorbPlayer';
export { ZorbPlayerError, engineErrorCode } from './src/main/ets/player/ZorbPlayerError';
