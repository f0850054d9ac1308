#pragma once

namespace orvant {

// Selects the whole text of the focused input field, so typing replaces it.
void SelectAllText();

} // namespace orvant
