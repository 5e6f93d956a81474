#include "shell/options_store.h"
#include "shell/registry.h"

namespace varnok {

namespace {

const std::wstring kKey = L"SOFTWARE\\KMOR\\Varnok\\Options";
const std::wstring kValue = L"Options";

}  // namespace

bool ReadOptionsRecord(OptionsRecord& record) {
    // A value larger than the record is not read at all; one of another
    // type is not the record.
    const auto value = ReadRegistryValue(RegistryRoot::CurrentUser, kKey, kValue, record.size());
    if (!value || value->type != kRegistryBinary) {
        return false;
    }
    return LoadStoredValue(record, value->data);
}

bool WriteOptionsRecord(const OptionsRecord& record) {
    return WriteRegistryValue(RegistryRoot::CurrentUser, kKey, kValue, kRegistryBinary, record);
}

}  // namespace varnok
