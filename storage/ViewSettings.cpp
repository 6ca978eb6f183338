// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

void View::databaseConnect() {}
void View::databaseSchemaUpdate() {}
SettingValue View::SettingRead(const std::string&, const SettingValue& defaultValue) { return defaultValue; }
void View::SettingWrite(const std::string&, const SettingValue&) {}
} // namespace VelmoraBundle
