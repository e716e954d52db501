/*
 * Holds the steps that need more than one plain group read or write. ReadLargestProperty opens its
 * own operation frame, while WriteSourceOperator and SendSoftwareCommand expect to be called
 * inside the caller's frame and report a refusal or failure by throwing into it.
 */
#include "dsa/trigger/TriggerArmCommands.h"

#include <cmath>
#include <limits>

#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/trigger/ImpDsaSourceBase.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);

} // namespace

int32_t ReadLargestProperty(ImpHalqInherent& root, int32_t group, const GroupProperty<double>& property,
                            double& value)
{
    return RunModelOperation(root, Ladder::P, property.getTrace, property.notSupportedName, [&] {
        ValueList values;
        root.clientManager->getGroup(group, std::string(property.path), values);
        // A scan, not a sort: ordering reals that may hold NaN has no defined result.
        double largest = std::numeric_limits<double>::quiet_NaN();
        // The first real number replaces the NaN start value: NaN, 0.5, 0.2 gives 0.5. An empty
        // list leaves NaN.
        for (const zure::Object& read : values) {
            const double real = read.toDouble();
            if (!std::isnan(real) && (std::isnan(largest) || real > largest))
                largest = real;
        }
        // Assigned last, so a conversion that throws leaves the caller's variable as it was.
        value = largest;
    });
}

void WriteSourceOperator(ImpHalqInherent& root, int32_t group, std::string_view method, int32_t value)
{
    // Checked before the write, so a refusal leaves the cards unchanged. The message can hold a
    // fixed "0" because no other value gets here.
    if (value == 0 && root.clientManager->getAddressGroup(group).size() > 1)
        throw InternalException(E_IVI_INVALID_VALUE,
                                root.errorStore.formatMessage(E_IVI_INVALID_VALUE, "0", method, "val"));
    root.WriteGroupInt32(group, "source_operator", value);
}

void SendSoftwareCommand(ImpHalqInherent& root, int32_t group, const std::string& command)
{
    ClientManager& clients = *root.clientManager;
    // The address must end in a slash, since the command is appended directly: "A/trigger/"
    // becomes "A/trigger/send_soft_trigger".
    const std::string address = FirstAddressWith(clients.getAddressGroup(group), MasterCardOf(&root));
    if (address.empty())
        clients.putGroup(group, command, zure::Object());
    else
        clients.putUrl(address + command, zure::Object());
}
