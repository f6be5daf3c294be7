// Pictures through the browser's own BMP decoder, without colour management, so the pixels are the
// file's.
import { doc, q } from './core.js';

q.decodeBmp = (ptr, size) => {
  const bytes = Module.HEAPU8.slice(ptr, ptr + size);
  q.decoded = null;
  return createImageBitmap(new Blob([bytes], { type: 'image/bmp' }), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' })
    .then((bitmap) => {
      const c = doc.createElement('canvas');
      c.width = bitmap.width;
      c.height = bitmap.height;
      const g = c.getContext('2d', { willReadFrequently: true });
      g.drawImage(bitmap, 0, 0);
      q.decoded = g.getImageData(0, 0, c.width, c.height);
      bitmap.close();
      return 1;
    }, () => 0);
};
