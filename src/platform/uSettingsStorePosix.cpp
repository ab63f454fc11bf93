// The settings key outside Windows: the typed text file in the user's configuration folder.
#include "platform/uSettingsStore.h"

namespace kv {

std::unique_ptr<TSettingsKey> OpenSettingsKey(bool Create) {
    return OpenSettingsFile(SettingsFilePath(), Create);
}

}  // namespace kv
