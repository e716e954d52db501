#pragma once

// An ImpDsa root over a scripted client manager with cards 101, 102, ... on one host, the trigger
// and arm groups registered as initialization registers them, and a sync object that names the
// master card a test chooses.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"

namespace halqtest {

// The sync object once the cards' coordination has chosen a master card.
class MasterCardSync : public ImpDsaSync {
public:
    using ImpDsaSync::ImpDsaSync;
    std::string GetMasterCard() override
    {
        ++asked;
        return master;
    }
    std::string master;
    int asked = 0;
};

class TriggerFixture : public ::testing::Test {
protected:
    // Card k (from 0) is number 101 + k: slot 1, instance k + 1.
    void Build(int cardCount)
    {
        clients = InstallClientManager<UrlClientManager>(root);
        for (int k = 0; k < cardCount; ++k)
            clients->addCard(Base(k), "digitizer_1_3", 1, k + 1);
        root.BuildCardLists();
        root.trigger->group = clients->createGroup(root.allCards, "trigger/");
        root.arm->group = clients->createGroup(root.allCards, "arm/");
        root.trigger->sources->group = clients->createGroup(root.allCards, "trigger/sources/");
        root.arm->sources->group = clients->createGroup(root.allCards, "arm/sources/");
        delete root.sync;
        sync = new MasterCardSync(&root);
        root.sync = sync;
        root.state->initialized = true;
    }

    static std::string Base(int k) { return "10.0.0.1/card/slot1_" + std::to_string(k + 1) + "/"; }
    static std::string Card(int k) { return Base(k) + "digitizer_1_3/"; }

    // Every card lists `entries` under "trigger/sources/" and "arm/sources/", and both fill.
    void ListEverywhere(std::initializer_list<const char*> entries)
    {
        for (const std::string& card : root.allCards) {
            clients->values[card + "trigger/sources/"] = Listing(entries);
            clients->values[card + "arm/sources/"] = Listing(entries);
        }
        root.trigger->sources->Populate();
        root.arm->sources->Populate();
    }

    // The writes from exchange `from` on, one text per exchange: "url=value ..." with the card
    // paths shortened to "A/", "B/", ...
    std::vector<std::string> WritesSince(size_t from) const
    {
        std::vector<std::string> out;
        for (size_t i = from; i < clients->puts.size(); ++i) {
            std::string text;
            for (size_t u = 0; u < clients->puts[i].urls.size(); ++u)
                text += (u ? " " : "") + Short(clients->puts[i].urls[u]) + "=" + Describe(clients->puts[i].values[u]);
            out.push_back(text);
        }
        return out;
    }

    std::string Short(std::string url) const
    {
        for (size_t k = 0; k < root.allCards.size(); ++k)
            if (url.rfind(root.allCards[k], 0) == 0)
                return std::string(1, static_cast<char>('A' + k)) + "/" + url.substr(root.allCards[k].size());
        return url;
    }

    static std::string Describe(const zure::Object& value)
    {
        switch (value.kind()) {
        case zure::Object::undefined:
            return "undef";
        case zure::Object::boolean:
            return value.toBool() ? "true" : "false";
        case zure::Object::integer:
            return std::to_string(value.toInt64());
        case zure::Object::real: {
            std::ostringstream text;
            text << value.toDouble();
            return text.str();
        }
        case zure::Object::object: {
            std::string text = "{";
            for (const auto& [name, member] : value.members())
                text += (text.size() > 1 ? "," : "") + name + ":" + Describe(member);
            return text + "}";
        }
        default:
            return value.kindName();
        }
    }

    ImpDsa root;
    UrlClientManager* clients = nullptr;
    MasterCardSync* sync = nullptr;
};

// The names of a collection's members, in member order.
template <class Collection>
std::vector<std::string> MemberNames(const Collection& collection)
{
    std::vector<std::string> names;
    for (const auto& member : collection.Members())
        names.push_back(member->GetName());
    return names;
}

} // namespace halqtest
