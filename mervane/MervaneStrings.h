#pragma once
// Internal to Mervane: its own string table (result messages 1000..1087, time messages 101..115).
namespace platform {
class StringTable;
}
const platform::StringTable& MervaneStringTable();
