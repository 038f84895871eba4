#include "driver/runs.h"

#include <string>

#include "convert/convert_file.h"
#include "dictionary/compiled_dictionary.h"
#include "dictionary/dictionary_compiler.h"
#include "driver/settings.h"
#include "platform/dos_file.h"

namespace recase {
namespace {

constexpr FailPlace kHelpPlace{1, 0x10};
constexpr FailPlace kHelpOutputPlace{1, 0x20};
constexpr FailPlace kMessagePlace{1, 0x50};

// One line of the program's own to standard output.
void writeMessage(std::string_view text) {
  OutputFile out("", kMessagePlace);
  out.writeLine(text);
  out.close();
}

int conversionRun(const RunSettings& settings) {
  DictionaryLoad load = readCompiledDictionary(settings.compiledName, TableForm::Packed);
  if (!load.refusal.empty()) {
    writeMessage(load.refusal);
    return kStatusRefused;
  }
  convertFile(settings.inputName, settings.outputName, load.dictionary, settings.scanMode,
              settings.textMode);
  return kStatusConverted;
}

}  // namespace

void showHelp(const ProgramLocation& location) {
  const std::string name =
      location.dir + std::string(location.name.view()) + ".HLP";
  if (!fileExists(name)) return;
  InputFile help(name, TextMode::Control, kHelpPlace);
  OutputFile out("", kHelpOutputPlace);
  LineText line;
  while (!help.atEnd()) {
    help.readLine(line);
    out.writeLine(line.view());
  }
  help.close();
  out.close();
}

int runProgram(const ProgramLocation& location, std::span<const std::string_view> args) {
  const RunSettings settings = loadSettings(location, args);
  if (!settings.usageError.empty()) {
    writeStandardError(settings.usageError);
    return kStatusUsage;
  }
  if (settings.helpFlag) {
    showHelp(location);
    return kStatusHelp;
  }
  if (settings.versionFlag) {
    writeMessage("recase " + std::string(kVersion));
    return kStatusConverted;
  }
  if (settings.makeFlag) {
    const std::string programName =
        std::string(location.name.view()) + std::string(location.ext.view());
    const std::string refusal = compileDictionaries(settings.commentListName, settings.listNames,
                                                    settings.compiledName, programName);
    if (!refusal.empty()) {
      writeMessage(refusal);
      return kStatusRefused;
    }
    return kStatusCompiled;
  }
  if (!settings.inputName.empty() && !fileExists(settings.inputName)) {
    writeMessage(settings.inputName + " is not exsisted!");
    return kStatusNoInput;
  }
  if (sameRegularFile(settings.inputName, settings.outputName)) {
    const std::string input = settings.inputName.empty() ? "standard input" : settings.inputName;
    // When standard output is the input file, the message would be written into it.
    if (settings.outputName.empty())
      writeStandardError(input + " is also the output file!");
    else
      writeMessage(input + " is also the output file!");
    return kStatusSameFile;
  }
  return conversionRun(settings);
}

}  // namespace recase
