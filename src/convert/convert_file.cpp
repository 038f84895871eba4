#include "convert/convert_file.h"

#include "convert/conversion_plan.h"
#include "convert/line_converter.h"
#include "convert/run_converter.h"
#include "convert/run_pipeline.h"
#include "dictionary/spelling_index.h"
#include "platform/fail_places.h"
#include "platform/input_file.h"
#include "platform/output_file.h"

namespace recase {

void convertFile(std::string_view inputName, std::string_view outputName,
                 const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode) {
  const ConversionPlan plan = planConversion(dictionary.comments, mode, textMode);
  BlockReader input(inputName, textMode, kConversionInputPlace,
                    plan.byBlocks() ? kRunBlockBytes : InputFile::kBlockBytes);
  OutputFile output(outputName, kConversionOutputPlace);
  if (plan.byBlocks()) {
    const SpellingIndex index(dictionary);
    const RunConverter converter(dictionary.comments, index, plan);
    convertRuns(input, output, converter, textMode);
  } else {
    LineConverter converter(dictionary, plan);
    convertLines(input, output, converter, textMode);
  }
  input.close();
  output.close();
}

}  // namespace recase
