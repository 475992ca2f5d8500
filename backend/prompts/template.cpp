/*
 * Walks the template once, copying literal text and replacing each double-brace action with its
 * value. An unclosed, unsupported or unknown action stops execution with an error that names the
 * template.
 */
#include "backend/prompts/template.h"

namespace zelk::prompts {

Result<std::string> ExecuteTemplate(std::string_view name, std::string_view text,
                                    const std::map<std::string, std::string>& values) {
  std::string out;
  size_t position = 0;
  for (;;) {
    size_t open = text.find("{{", position);
    if (open == std::string_view::npos) {
      out.append(text.substr(position));
      return out;
    }
    size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) {
      return FailWrap("failed to parse embedded template",
                      Error("template: " + std::string(name) + ": unclosed action"));
    }
    std::string_view action = text.substr(open + 2, close - open - 2);
    size_t first = action.find_first_not_of(' ');
    size_t last = action.find_last_not_of(' ');
    // Only spaces are trimmed, so "{{.Name}}" and "{{  .Name  }}" are the same slot, while a tab
    // inside the braces stays part of the field. A field must begin with a dot, so "{{ Name }}"
    // fails as unsupported.
    std::string_view field = first == std::string_view::npos ? "" : action.substr(first, last - first + 1);
    if (field.empty() || field.front() != '.') {
      return FailWrap("failed to parse embedded template",
                      Error("template: " + std::string(name) + ": unsupported action " + std::string(action)));
    }
    // The lookup drops the dot, so ".Schema" is found under the key "Schema"; a key whose slot
    // never appears in the text is simply unused.
    auto value = values.find(std::string(field.substr(1)));
    if (value == values.end()) {
      return FailWrap("failed to execute template",
                      Error("template: " + std::string(name) + ": no value for " + std::string(field)));
    }
    out.append(text.substr(position, open - position));
    out.append(value->second);
    position = close + 2;
  }
}

}  // namespace zelk::prompts
