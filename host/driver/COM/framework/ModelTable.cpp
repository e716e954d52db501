/*
 * Turns fixed rows into lookups: which models belong to a family, and which command text stands
 * for a value on a given model. The model-based map uses the family table while objects are added,
 * spreading a family's object over its models, so that a later lookup needs at most two probes,
 * the model's name and then the empty name. The converters first pick the table for the model,
 * then look up the value or text in it. The shared instances are function-local statics, complete
 * before a caller sees them.
 */
#include "COM/framework/ModelTable.h"

#include <algorithm>

#include "platform/Text.h"

namespace {

struct ModelRow {
    const char* model;
    const char* family;
};

// In the order of the driver's supported-models identity text.
constexpr ModelRow kModels[] = {
    {"KMR-7710", "Multifunction"}, {"KMR-7720", "Digitizer"}, {"KMR-7730", "Digitizer"}, {"KMR-7740", "Digitizer"},
    {"KMR-7741", "Digitizer"},     {"PD5512", "PD"},          {"PD5522", "PD"},          {"PD5512R", "PD"},
    {"PD5522R", "PD"},             {"PD5512R-1", "PD"},       {"PD5512R-2", "PD"},       {"PD5512R-3", "PD"},
    {"PD5512R-4", "PD"},           {"PD5522R-1", "PD"},       {"PD5522R-2", "PD"},       {"PD5581M1", "PD"},
    {"PD6612", "PD"},              {"PD6636", "PD"},          {"PD5542", "PD"},          {"LN2201", "LN2200"},
    {"LN2203", "LN2200"},
};

} // namespace

CModelFamilyTable::CModelFamilyTable()
{
    for (const ModelRow& row : kModels) {
        const std::string family = row.family;
        if (!family.empty()) {
            // The first row of a family creates its list, and later rows append in table order:
            // LN2201 and LN2203 end up together under "LN2200". A repeated row would not list its
            // model twice.
            std::vector<std::string>& members = families_[family];
            if (std::find(members.begin(), members.end(), row.model) == members.end())
                members.push_back(row.model);
        }
        models_[row.model] = family;
    }
}

bool CModelFamilyTable::FamilyOf(const std::string& model, std::string* family) const
{
    const auto found = models_.find(model);
    if (found == models_.end())
        return false;
    *family = found->second;
    return true;
}

bool CModelFamilyTable::IsModelInFamily(const std::string& model, const std::string& family) const
{
    const auto found = families_.find(family);
    return found != families_.end() &&
           std::find(found->second.begin(), found->second.end(), model) != found->second.end();
}

const std::vector<std::string>& CModelFamilyTable::ModelsOf(const std::string& family) const
{
    // Static, because the caller gets a reference that must outlive this call.
    static const std::vector<std::string> none;
    const auto found = families_.find(family);
    return found != families_.end() ? found->second : none;
}

const CModelFamilyTable& GetModelTable()
{
    static const CModelFamilyTable table;
    return table;
}

bool CModelBasedType::YieldsTo(const CModelBasedType&) const { return true; }

CEnumCommand<short>::CEnumCommand(std::string modelSelector, const std::vector<CEnumCommandEntry>& entries)
    : CModelBasedType(std::move(modelSelector))
{
    for (const CEnumCommandEntry& entry : entries) {
        valueToCommand_[entry.value] = entry.commands.empty() ? std::string() : entry.commands.front();
        // Every text can be read back, not just the first. When two entries share a text, the
        // later entry decides what it reads as, so the order of entries matters.
        for (const std::string& command : entry.commands)
            commandToValue_[command] = entry.value;
    }
}

template <class T>
void CModelBasedMap<T>::Add(std::unique_ptr<T> object)
{
    const std::string& selector = object->modelSelector();
    const CModelFamilyTable& table = GetModelTable();
    if (selector.empty() || table.IsModel(selector)) {
        // An exact or empty selector replaces whatever is held, including a pointer that a family
        // object placed here earlier.
        byModel_[selector] = object.get();
    } else if (table.IsFamily(selector)) {
        for (const std::string& model : table.ModelsOf(selector)) {
            const auto held = byModel_.find(model);
            // The base YieldsTo answers true, so a model already held keeps its object and only
            // the family's remaining models are filled.
            if (held != byModel_.end() && object->YieldsTo(*held->second))
                continue;
            byModel_[model] = object.get();
        }
    } else {
        return;
    }
    // Moved last, since the selector reference and the raw pointers above come from the object.
    // The move leaves its address unchanged, and a replaced object stays owned here.
    owned_.push_back(std::move(object));
}

template <class T>
const T* CModelBasedMap<T>::Find(const std::string& model) const
{
    if (const auto found = byModel_.find(model); found != byModel_.end())
        return found->second;
    if (const auto found = byModel_.find(std::string()); found != byModel_.end())
        return found->second;
    return nullptr;
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiations named here.
template class CModelBasedMap<CEnumCommand<short>>;

CEnumCommandConverter<short>::CEnumCommandConverter(std::vector<std::unique_ptr<CEnumCommand<short>>> tables)
{
    for (auto& table : tables) {
        // Measured before the table is moved away. Only texts that get written count: "1, ON" and
        // "0, OFF" give a width of 6.
        for (const auto& [value, command] : table->valueToCommand())
            width_ = std::max(width_, static_cast<int>(command.size()));
        tables_.Add(std::move(table));
    }
}

bool CEnumCommandConverter<short>::ToCommand(const std::string& model, short value, std::string* command) const
{
    const CEnumCommand<short>* table = FindCommandTable(model);
    if (table == nullptr)
        return false;
    const auto found = table->valueToCommand().find(value);
    if (found == table->valueToCommand().end())
        return false;
    *command = found->second;
    return true;
}

bool CEnumCommandConverter<short>::FromCommand(const std::string& model, std::string_view command, short* value) const
{
    const CEnumCommand<short>* table = FindCommandTable(model);
    if (table == nullptr)
        return false;
    const auto found = table->commandToValue().find(std::string(platform::TrimAsciiSpace(command)));
    if (found == table->commandToValue().end())
        return false;
    *value = found->second;
    return true;
}

const IEnumCommandConverter& GetBoolCommandConverter()
{
    static const CEnumCommandConverter<short> converter = [] {
        std::vector<std::unique_ptr<CEnumCommand<short>>> tables;
        // The entry for -1 must follow the one for 1: both share "1, ON", and the later one makes
        // it read back as -1, which is VARIANT_TRUE.
        tables.push_back(std::make_unique<CEnumCommand<short>>(
            "", std::vector<CEnumCommandEntry>{{1, {"1, ON"}}, {-1, {"1, ON"}}, {0, {"0, OFF"}}}));
        return CEnumCommandConverter<short>(std::move(tables));
    }();
    return converter;
}

const IEnumCommandConverter* GetEnumCommandConverter(std::string_view enumName)
{
    if (platform::EqualsIgnoreAsciiCase(enumName, "VARIANT_BOOL"))
        return &GetBoolCommandConverter();
    return nullptr;
}
