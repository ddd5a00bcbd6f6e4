// The page's worker: runs the tool away from the page's own thread, so that
// a run on a large image leaves the page answering, and a run that is no
// longer wanted can be stopped by ending the worker. page.js starts it from
// a blob of this function's source text, called with tesvarnRuntime().
//
// Messages in: { module } once, the compiled module; then { token, options,
// s19, image, offsetText, expect } for each run, with the File objects as
// chosen (expect: [its path, the read-back file], or null).
// Messages out, with the run's token: { result, s19Bytes, imageBytes },
// the bytes being those the run read; { unreadable: 's19', 'image' or
// 'expect' } for a file that cannot be read now; { error } when the tool
// could not be run.
function tesvarnWorker(runtime) {
  let module = null;
  // Read at each run, not kept: the bytes run are the file's bytes now.
  const bytesOf = async (file) => new Uint8Array(await file.arrayBuffer());
  self.onmessage = async ({ data }) => {
    if (data.module) {
      module = data.module;
      return;
    }
    const { token, options, s19, image, offsetText, expect } = data;
    const read = await Promise.allSettled([bytesOf(s19), bytesOf(image),
                                           ...(expect ? [bytesOf(expect[1])] : [])]);
    const unreadable = read.findIndex((r) => r.status === 'rejected');
    if (unreadable >= 0) {
      postMessage({ token, unreadable: ['s19', 'image', 'expect'][unreadable] });
      return;
    }
    const [s19Bytes, imageBytes, expectBytes] = read.map((r) => r.value);
    try {
      const result = runtime.run(await runtime.instance(module), options, s19.name, s19Bytes,
                                 offsetText, image.name, imageBytes, expect && [expect[0], expectBytes]);
      // Handed over, not copied: each may be as large as the image.
      // The image after the run is the patched Save's own bytes when
      // there is one: each buffer is handed over once.
      postMessage({ token, result, s19Bytes, imageBytes },
                  [...new Set([s19Bytes, imageBytes, result.after, result.printed, result.patched,
                               result.fixed, result.undo].filter(Boolean).map((b) => b.buffer))]);
    } catch (e) {
      postMessage({ token, error: e && e.message ? e.message : String(e) });
    }
  };
}
