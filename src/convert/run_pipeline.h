// The conversion of a whole input by runs of lines, several blocks at once.
#pragma once

#include <cstddef>

#include "convert/guard_pass.h"
#include "convert/line_converter.h"
#include "convert/run_converter.h"
#include "platform/input_file.h"
#include "platform/output_file.h"

namespace recase {

// The block that `input` should read for convertRuns: the size of the pieces the runs are
// converted in. Larger pieces cost the threads less waking and handing over, which on a
// virtual machine costs the waking thread up to a tenth of a millisecond (on all cores a 214 MB
// file took about 0.45 s with 128 KiB, 0.3 s with 256 KiB, and with 512 KiB and half as many
// blocks in flight 0.15 to 0.17 s against 0.2 to 0.23 s); the blocks in flight (from a stream
// all taken when the threads start, from a file as they are needed) stay within about 11 MB
// whatever the input's size.
inline constexpr std::size_t kRunBlockBytes = 512 * 1024;

// Converts every run of lines of `input` with `converter` and writes them to `output` in their
// order: in Unix text as they are, in DOS text with CR LF after a line ended by a CR alone and
// after a last line without any end. The runs are converted in blocks on other threads while
// the next ones are read, each first as if it began in code text and then again where the real
// state at its start says otherwise; a short input is converted on this thread alone. Before
// waiting for more input from a pipe, everything converted so far is written. File failures are
// fatal. Only this thread reads `input`; `output` is written by one thread at a time, in order.
// For a converter whose plan checks the region kinds (ConversionPlan::checksKinds), `byKinds` is
// its dictionary: line converters by those kinds for its table convert each piece again, from
// the state at its start, where the check found a place (and the pieces after it, while its
// state is one the blocks cannot carry, a nesting region of depth 2 or more).
// With `guards`, those of the dictionary are applied to every piece converted (in `mode`), as
// GuardPass::apply applies them to the whole text.
void convertRuns(BlockReader& input, OutputFile& output, const RunConverter& converter,
                 TextMode textMode, const CompiledDictionary* byKinds = nullptr,
                 const GuardPass* guards = nullptr, ScanMode mode = ScanMode::SingleByte);

}  // namespace recase
