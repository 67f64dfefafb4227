// The page's picture: the frame at its own resolution in a canvas, shown sharply scaled at 4:3.
'use strict';

(() => {
  class Picture {
    constructor(canvas) {
      this.canvas = canvas;
      this.context = canvas.getContext('2d');
      this.frame = document.createElement('canvas');  // the frame, pixel for pixel
      this.frameContext = this.frame.getContext('2d', { willReadFrequently: true });
      this.repeated = document.createElement('canvas');  // the frame repeated a whole number of times
      this.repeatedContext = this.repeated.getContext('2d');
      this.number = 0;
      new ResizeObserver(() => this.fit()).observe(canvas.parentElement);
    }

    // The largest 4:3 rectangle in the canvas's box, centred, in device pixels.
    fit() {
      const box = this.canvas.parentElement.getBoundingClientRect();
      const scale = window.devicePixelRatio || 1;
      let w = box.width;
      let h = box.height;
      if (w * 3 > h * 4) w = h * 4 / 3; else h = w * 3 / 4;
      this.canvas.style.width = `${w}px`;
      this.canvas.style.height = `${h}px`;
      const pw = Math.max(1, Math.round(w * scale));
      const ph = Math.max(1, Math.round(h * scale));
      if (this.canvas.width !== pw || this.canvas.height !== ph) {
        this.canvas.width = pw;
        this.canvas.height = ph;
        this.show();
      }
    }

    // The frame's pixels (R, G, B, A bytes) into the frame canvas.
    put(rgba, width, height, number) {
      if (this.frame.width !== width || this.frame.height !== height) {
        this.frame.width = width;
        this.frame.height = height;
      }
      const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
      this.frameContext.putImageData(new ImageData(pixels, width, height), 0, 0);
      this.number = number;
    }

    // Sharp scaling, as the window host does it: each frame pixel is repeated the smallest whole
    // number of times that reaches the picture's size on each axis (nearest neighbour), and that
    // copy is shrunk smoothly to the picture, so that edges blend across at most one pixel.
    show() {
      const src = this.frame;
      if (!src.width) return;
      const dw = this.canvas.width;
      const dh = this.canvas.height;
      const rx = Math.max(1, Math.ceil(dw / src.width));
      const ry = Math.max(1, Math.ceil(dh / src.height));
      let scaled = src;
      if (rx > 1 || ry > 1) {
        if (this.repeated.width !== src.width * rx || this.repeated.height !== src.height * ry) {
          this.repeated.width = src.width * rx;
          this.repeated.height = src.height * ry;
        }
        this.repeatedContext.imageSmoothingEnabled = false;
        this.repeatedContext.drawImage(src, 0, 0, this.repeated.width, this.repeated.height);
        scaled = this.repeated;
      }
      const exact = scaled.width === dw && scaled.height === dh;
      this.context.imageSmoothingEnabled = !exact;
      this.context.imageSmoothingQuality = 'low';  // bilinear: the shrink is by less than 2
      this.context.drawImage(scaled, 0, 0, dw, dh);
    }

    read() {
      return this.frameContext.getImageData(0, 0, this.frame.width, this.frame.height).data;
    }
  }

  globalThis.KitPicture = Picture;
})();
