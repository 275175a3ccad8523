# tandry_language_library(NAME INC_FILES a.inc b.inc ... [OUTPUT_DIRECTORY dir])
# Builds the language library NAME.so (a MODULE that exports
# LanguageStringTable) from text lists of LSTR(id, NAME, "text") lines. It
# lands in the library folder beside the plug-ins unless OUTPUT_DIRECTORY
# says otherwise.
include_guard(GLOBAL)

function(tandry_language_library name)
  cmake_parse_arguments(L "" "OUTPUT_DIRECTORY" "INC_FILES" ${ARGN})
  if(NOT L_INC_FILES)
    message(FATAL_ERROR "tandry_language_library(${name}): no INC_FILES")
  endif()
  set(includes "")
  foreach(inc IN LISTS L_INC_FILES)
    get_filename_component(path "${inc}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    string(APPEND includes "#include \"${path}\"\n")
  endforeach()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}_table.cpp")
  file(CONFIGURE OUTPUT "${source}" @ONLY CONTENT [=[
// Made by tandry_language_library: the string table of @name@.
#include <iterator>

#include "suite/vorncmn/own_table.h"

namespace {
constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
@includes@#undef LSTR
    LangString{0, nullptr}};  // closes a list that may be empty; not counted
constexpr uint32_t kCount = static_cast<uint32_t>(std::size(kEntries) - 1);
static_assert(LangIdsUnique(kEntries, kCount), "two texts of @name@ share a number");
}  // namespace

extern "C" __attribute__((visibility("default"))) const LangString* LanguageStringTable(
    uint32_t* count) {
  *count = kCount;
  return kEntries;
}
]=])
  add_library(${name} MODULE "${source}")
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name})
  if(L_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${L_OUTPUT_DIRECTORY}")
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
