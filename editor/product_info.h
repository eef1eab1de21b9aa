#pragma once

namespace BK {

// What the about overlay shows of a product. Texts are not owned; a null field (and an empty
// description, website or e-mail) is left out of the overlay.
struct ProductInfo {
  const char* name;
  const char* version;
  const char* notice;       // legal notice line
  const char* website;      // opened by a click on the web line
  const char* email;        // opened as a "mailto:" address
  const char* description;  // one line about the sound
  const char* credits;      // line-feed separated credits of the projects the build uses
  const char* build;        // build label shown after the version
};

}  // namespace BK
