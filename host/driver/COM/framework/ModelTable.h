#pragma once

// The supported instrument models and their families, and the translation of enumeration values
// to instrument command texts and back, one table per model or family.
//
// Both process-wide objects are built on first use and only read afterwards, from any thread. All
// lookups are exact and case-sensitive.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CModelFamilyTable {
public:
    CModelFamilyTable();

    // The family of a model; false for a text that is no model.
    bool FamilyOf(const std::string& model, std::string* family) const;
    bool IsModel(const std::string& model) const { return models_.contains(model); }
    bool IsFamily(const std::string& family) const { return families_.contains(family); }
    bool IsModelInFamily(const std::string& model, const std::string& family) const;
    // The models of a family in the table's order; empty for an unknown family.
    const std::vector<std::string>& ModelsOf(const std::string& family) const;

private:
    std::unordered_map<std::string, std::string> models_;                // model -> family
    std::unordered_map<std::string, std::vector<std::string>> families_; // family -> models
};

const CModelFamilyTable& GetModelTable();

// The base of every object that applies to one model, one family, or (empty selector) all models.
class CModelBasedType {
public:
    explicit CModelBasedType(std::string modelSelector) : modelSelector_(std::move(modelSelector)) {}
    virtual ~CModelBasedType() = default;
    // Whether this object leaves a model that `other` already holds to it.
    virtual bool YieldsTo(const CModelBasedType& other) const;
    const std::string& modelSelector() const { return modelSelector_; }

private:
    std::string modelSelector_;
};

// One value and the command texts that stand for it; the first text is the one written.
struct CEnumCommandEntry {
    short value;
    std::vector<std::string> commands;
};

template <class T>
class CEnumCommand;

template <>
class CEnumCommand<short> final : public CModelBasedType {
public:
    // Later entries overwrite earlier ones for the same value or text.
    CEnumCommand(std::string modelSelector, const std::vector<CEnumCommandEntry>& entries);

    const std::unordered_map<short, std::string>& valueToCommand() const { return valueToCommand_; }
    const std::unordered_map<std::string, short>& commandToValue() const { return commandToValue_; }

private:
    std::unordered_map<short, std::string> valueToCommand_;
    std::unordered_map<std::string, short> commandToValue_;
};

// Owns its objects and answers the one that applies to a model. An object for an exact model wins
// over one for its family, whichever came first; among family objects the first keeps each model;
// an object whose selector names neither a model nor a family is dropped.
template <class T>
class CModelBasedMap {
public:
    void Add(std::unique_ptr<T> object);
    // The object stored under the model's name, else under the empty name, else null.
    const T* Find(const std::string& model) const;
    const std::vector<std::unique_ptr<T>>& owned() const { return owned_; }

private:
    std::unordered_map<std::string, const T*> byModel_;
    std::vector<std::unique_ptr<T>> owned_;
};

class IEnumCommandConverter {
public:
    virtual bool ToCommand(const std::string& model, short value, std::string* command) const = 0;
    // The text is trimmed of white space first; the lookup is exact.
    virtual bool FromCommand(const std::string& model, std::string_view command, short* value) const = 0;
    virtual int GetWidth() const = 0;

protected:
    ~IEnumCommandConverter() = default;
};

template <class T>
class CEnumCommandConverter;

template <>
class CEnumCommandConverter<short> final : public IEnumCommandConverter {
public:
    explicit CEnumCommandConverter(std::vector<std::unique_ptr<CEnumCommand<short>>> tables);

    bool ToCommand(const std::string& model, short value, std::string* command) const override;
    bool FromCommand(const std::string& model, std::string_view command, short* value) const override;
    int GetWidth() const override { return width_; }
    const CEnumCommand<short>* FindCommandTable(const std::string& model) const { return tables_.Find(model); }

private:
    CModelBasedMap<CEnumCommand<short>> tables_;
    int width_ = 0;
};

// The converter of "VARIANT_BOOL": 1 and -1 write "1, ON", 0 writes "0, OFF"; "1, ON" reads -1.
const IEnumCommandConverter& GetBoolCommandConverter();
// "VARIANT_BOOL" in any letter case gives that converter; every other name none: the driver's
// enumerations travel as their numbers.
const IEnumCommandConverter* GetEnumCommandConverter(std::string_view enumName);
