'use strict';
// An XComponent as the framework presents it to native modules. Everything
// here runs on the JS thread, which plays the UI thread: the module's
// callbacks run inside createSurface, changeSurface, destroySurface and
// touch.

const path = require('node:path');
const { addon } = require('./native');
const { NativeWindow } = require('./native_window');

const NATIVE_XCOMPONENT_OBJ = '__NATIVE_XCOMPONENT_OBJ__';
const TOUCH_TYPES = { down: 0, up: 1, move: 2, cancel: 3 };

class XComponent {
  #handle;
  #window = null;
  #show;

  // The XComponent itself lives as long as the process: a module may keep
  // the pointer it was given. With `show`, each surface is shown in a
  // desktop window when there is a display (see `shown`).
  constructor(id, { width, height, show = false }) {
    this.#handle = addon.xcomponentCreate(id, width, height);
    this.id = id;
    this.#show = show;
    this.shown = false;
  }

  // Loads a native module for this XComponent: its register function runs
  // on a fresh exports object that carries the XComponent, and gets its own
  // napi_env, as on the device. One library may be loaded for several.
  load(file) {
    const module = { exports: { [NATIVE_XCOMPONENT_OBJ]: addon.xcomponentNativeObject(this.#handle) } };
    process.dlopen(module, path.resolve(file));
    return module.exports;
  }

  // The address of the native XComponent, as the test engine records
  // pointers ('0x...').
  get pointer() {
    return addon.handlePointer(this.#handle);
  }

  // The current surface's window, or null while there is no surface.
  get window() {
    return this.#window;
  }

  createSurface() {
    addon.surfaceCreate(this.#handle);
    this.#window = new NativeWindow(addon.surfaceWindow(this.#handle));
    this.shown = this.#show && this.#window.show();
  }

  changeSurface(width, height) {
    addon.surfaceChange(this.#handle, width, height);
  }

  destroySurface() {
    addon.surfaceDestroy(this.#handle);
    this.#window = null;
    this.shown = false;
  }

  // One finger at (x, y); type is 'down', 'up', 'move' or 'cancel'.
  touch({ x, y, type }) {
    if (!Object.hasOwn(TOUCH_TYPES, type)) {
      throw new TypeError(`touch type must be one of ${Object.keys(TOUCH_TYPES).join(', ')}, not ${type}`);
    }
    addon.xcomponentTouch(this.#handle, TOUCH_TYPES[type], x, y);
  }
}

module.exports = { XComponent, NATIVE_XCOMPONENT_OBJ };
