#include "convert/convert_file.h"

#include "convert/conversion_plan.h"
#include "convert/line_converter.h"
#include "convert/run_converter.h"
#include "convert/run_pipeline.h"
#include "convert/text_conversion.h"
#include "dictionary/spelling_index.h"
#include "platform/fail_places.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/whole_file.h"

namespace recase {

namespace {

// The conversion of the whole input at once, for a dictionary with guards: a guard may look
// past any block's end (the next "(" after any number of blank lines), so the input is held
// whole, in memory as large as it (a file's size is known before it is read), and converted as a
// file run converts a file.
void convertWhole(std::string_view inputName, std::string_view outputName,
                  const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode) {
  WholeFile input = readWholeFile(inputName, kConversionInputPlace, textMode == TextMode::Dos);
  OutputFile output(outputName, kConversionOutputPlace);
  const TextConverter converter(dictionary, mode, textMode);
  std::string grown;
  output.write(converter.convert(std::span<char>(input.bytes.data(), input.size),
                                 input.bytes.size(), grown));
  output.close();
}

}  // namespace

void convertFile(std::string_view inputName, std::string_view outputName,
                 const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode) {
  const ConversionPlan plan = planConversion(dictionary.comments, mode, textMode);
  if (!dictionary.guards.empty() && !plan.byBlocks()) {
    convertWhole(inputName, outputName, dictionary, mode, textMode);
    return;
  }
  BlockReader input(inputName, textMode, kConversionInputPlace,
                    plan.byBlocks() ? kRunBlockBytes : InputFile::kBlockBytes);
  OutputFile output(outputName, kConversionOutputPlace);
  if (plan.byBlocks()) {
    const SpellingIndex index(dictionary);
    const RunConverter converter(dictionary.comments, index, plan);
    const GuardPass guards(dictionary);
    convertRuns(input, output, converter, textMode, plan.checksKinds ? &dictionary : nullptr,
                guards.active() ? &guards : nullptr, mode);
  } else {
    LineConverter converter(dictionary, plan);
    convertLines(input, output, converter, textMode);
  }
  input.close();
  output.close();
}

}  // namespace recase
