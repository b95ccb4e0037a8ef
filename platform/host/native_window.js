'use strict';
// A surface's window as a test reads it back. It holds a reference to the
// native window, so it stays readable after the surface is destroyed.

const { addon } = require('./native');

class NativeWindow {
  #handle;

  constructor(handle) {
    this.#handle = handle;
  }

  // The address of the native window, as the test engine records pointers
  // ('0x...'); the window the module's callbacks are handed.
  get pointer() {
    return addon.handlePointer(this.#handle);
  }

  // The size of the surface, which is also the default size of new buffers.
  get width() {
    return addon.windowSize(this.#handle).width;
  }

  get height() {
    return addon.windowSize(this.#handle).height;
  }

  // How many buffers have been flushed to the window.
  get frames() {
    return addon.windowFlushCount(this.#handle);
  }

  // A copy of the last flushed frame, {width, height, stride, data}, with
  // `height` rows of `stride` bytes of RGBA in `data`; null before any.
  lastFrame() {
    return addon.windowLastFrame(this.#handle);
  }

  // Shows the frames in a desktop window (SDL2 on $DISPLAY) of the surface's
  // size; false when none can be opened. It follows the surface's size and
  // closes with hide() or when the surface is destroyed.
  show() {
    return addon.windowShow(this.#handle);
  }

  hide() {
    addon.windowHide(this.#handle);
  }

  // What the desktop window shows, as lastFrame() gives frames (RGBA, the
  // picture letterboxed to the window's size); null when it is not shown.
  screenshot() {
    return addon.windowScreenshot(this.#handle);
  }

  // Draws `text` (lines split at "\n", wrapped to the width) over the bottom
  // of the desktop window, as an app lays a text component over its
  // XComponent; null or '' clears it. False when the window is not shown or
  // the text cannot be drawn.
  setCaption(text) {
    return addon.windowSetCaption(this.#handle, text);
  }

  // The desktop window's title; false when it is not shown.
  setTitle(title) {
    return addon.windowSetTitle(this.#handle, String(title));
  }

  // {width, height} of the usable area of the screen showing the desktop
  // window, or null when it is not shown.
  screenSize() {
    return addon.windowScreenSize(this.#handle);
  }

  // Plays the user at the desktop window: a 'key' by SDL's name ('Left',
  // 'Space', 'Q'), 'text' typed ('#'), or 'close' as the window manager
  // closes it. It goes through SDL's input queue and comes back from
  // displayEvents() as real input does. False when the window is not shown.
  postInput(type, value = '') {
    return addon.windowPostInput(this.#handle, type, value);
  }

  // From now on keeps a copy of every `every`-th flushed frame until taken
  // (0 stops); the producer waits while `limit` copies wait, so none is
  // lost however fast frames come.
  capture(every, limit = 8) {
    addon.windowCapture(this.#handle, every, limit);
  }

  // The kept copies, oldest first, each a frame as lastFrame() gives it with
  // its flush `number` (from 1) and `flushedMs`, when it was flushed
  // (CLOCK_MONOTONIC, as process.hrtime); they are dropped from the window.
  takeCaptured() {
    return addon.windowTakeCaptured(this.#handle);
  }
}

module.exports = { NativeWindow };
