// How an input is made again: the seed file it started from, then the run
// steps whose mutations were applied to it in turn, each named by the run's
// seed and the index of the input it made. Written as one line,
//   utf16-texts 7:1234 7:98765
// which is what the corpus files hold (one input a line; '#' starts a
// comment) and what `tools/fuzz --replay` takes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RunStep {
    std::uint64_t seed = 0;
    std::uint64_t index = 0;
    bool operator==(const RunStep& o) const { return seed == o.seed && index == o.index; }
};

struct Recipe {
    std::string seedName;
    std::vector<RunStep> steps;
    bool operator==(const Recipe& o) const { return seedName == o.seedName && steps == o.steps; }
};

std::string RecipeText(const Recipe& recipe);
// False, with `error` saying why, for a line that is no recipe.
bool ParseRecipe(const std::string& line, Recipe& recipe, std::string& error);

// The recipes of a corpus file from byte `from` on, complete lines only;
// `from` moves past what was read, so a file another run still appends to
// can be read again later for what is new. Comments and blank lines are
// skipped; a line that is no recipe goes into `errors`.
std::vector<Recipe> ReadRecipes(const std::wstring& path, size_t& from, std::vector<std::string>& errors);
// Appends one recipe as a line (the file is made when missing).
bool AppendRecipe(const std::wstring& path, const Recipe& recipe);
// The files of a corpus folder that match `pattern`, by default its corpus
// files (NAME.txt), in name order.
std::vector<std::wstring> CorpusFilesIn(const std::wstring& dir, const wchar_t* pattern = L"*.txt");
