/*
 * Turns recipes into lines of text and back, and keeps them in corpus files. RecipeText and
 * ParseRecipe are each other's inverse as long as a seed name holds no white space. ReadRecipes
 * cuts a file into lines for ParseRecipe, while AppendRecipe writes the same form with the line
 * end that marks a line as complete.
 */
#include "Recipe.h"
#include "TestDir.h"
#include "WinHandles.h"
#include <algorithm>
#include <sstream>

std::string RecipeText(const Recipe& recipe)
{
    std::string text = recipe.seedName;
    for (const RunStep& step : recipe.steps)
        text += " " + std::to_string(step.seed) + ":" + std::to_string(step.index);
    return text;
}

namespace {

// Takes plain decimal digits only, so signs, blanks and an empty text are refused.
bool ParseNumber(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = 0;
    for (char c : text) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value cannot overflow: 18446744073709551615 passes, and
        // the same number ending in 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

} // namespace

bool ParseRecipe(const std::string& line, Recipe& recipe, std::string& error)
{
    std::istringstream words(line);
    // Cleared first, so nothing of the caller's old recipe survives. After a failure it may hold
    // the steps read before the bad word.
    recipe = Recipe();
    if (!(words >> recipe.seedName)) {
        error = "an empty recipe";
        return false;
    }
    for (std::string word; words >> word;) {
        // Splits at the first colon; in 7:1:2 the rest, 1:2, is then refused as a number.
        const size_t colon = word.find(':');
        RunStep step;
        if (colon == std::string::npos || !ParseNumber(word.substr(0, colon), step.seed) ||
            !ParseNumber(word.substr(colon + 1), step.index)) {
            error = "\"" + word + "\" in \"" + line + "\" is no step (seed:index)";
            return false;
        }
        recipe.steps.push_back(step);
    }
    return true;
}

std::vector<Recipe> ReadRecipes(const std::wstring& path, size_t& from, std::vector<std::string>& errors)
{
    const std::string text = ReadAllText(path);
    std::vector<Recipe> recipes;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        if (end == std::string::npos)
            break; // a line still being written
        std::string line = text.substr(from, end - from);
        // Moved on before the line is parsed, so a bad line is reported once and not again on the
        // next read.
        from = end + 1;
        // A '#' starts a comment, on a line of its own or behind a recipe.
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        Recipe recipe;
        std::string error;
        if (ParseRecipe(line, recipe, error))
            recipes.push_back(recipe);
        else
            errors.push_back(error);
    }
    return recipes;
}

bool AppendRecipe(const std::wstring& path, const Recipe& recipe)
{
    // Append access puts the data at the end of the file, and the sharing flags let other runs
    // read and append meanwhile. The line goes out in one write, its end included.
    win::CFileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return false;
    const std::string line = RecipeText(recipe) + "\n";
    DWORD written = 0;
    return WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
        written == line.size();
}

std::vector<std::wstring> CorpusFilesIn(const std::wstring& dir, const wchar_t* pattern)
{
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((dir + L"\\" + pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return files;
    do
        files.push_back(dir + L"\\" + found.cFileName);
    while (FindNextFileW(h, &found));
    FindClose(h);
    // The search returns names in an order that depends on the file system.
    std::sort(files.begin(), files.end());
    return files;
}
