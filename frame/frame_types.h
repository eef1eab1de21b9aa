#pragma once

// Small enumerations shared across the plug-in frame.

namespace frame {

// Which plug-in API a build of the frame serves. This program is only ever built as the
// stand-alone application; the values below 5 belong to hosted plug-in formats it does not have.
enum EAPI { kAPIApp = 5 };

// Where a parameter change came from; passed to the change handlers.
enum EParamSource {
  kReset = 0,         // the host's start-up pass over every parameter
  kHost = 1,          // a value set through the plug-in API
  kPresetRecall = 2,  // a state chunk read back (UnserializeParams)
  kUI = 3,            // a control's gesture in the editor
  kDelegate = 4,      // a value sent from the delegate to the editor's controls
  kUnknown = 5
};

// Direction of an audio channel or bus. Arrays indexed by route hold the input entry first.
enum ERoute { kInput = 0, kOutput = 1 };

// The kind of plug-in the configuration describes.
enum EPlugKind { kPlugKindEffect = 0, kPlugKindInstrument = 1, kPlugKindMidiEffect = 2 };

}  // namespace frame
