#pragma once
// The settings database "data.db" of the data folder: connection, schema migration, settings store.
// (Filled in by the storage component.)
namespace VelmoraBundle {
class SettingsDatabase {};
} // namespace VelmoraBundle
