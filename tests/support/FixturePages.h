// Pieces of the fixture pages the tests serve.
#pragma once

#include <string>

namespace testing_support {

// The elements the program drives: both coordinate boxes, the place-name
// box and a search button that logs each name it searches (window.log).
inline constexpr const char* kControls = R"html(
<input id="citylng" value=""><input id="citylat" value="">
<input id="cityName"><button id="btn">search</button>
<script>
  window.log = [];
  document.getElementById('btn').addEventListener('click', () => log.push(document.getElementById('cityName').value));
</script>)html";

// `body` as a whole UTF-8 page.
inline std::string Page(const std::string& body)
{
    return "<!doctype html><meta charset=utf-8><body>" + body + "</body>";
}

}  // namespace testing_support
