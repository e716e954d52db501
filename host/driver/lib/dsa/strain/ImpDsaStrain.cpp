/*
 * Implements the strain settings of a channel group: generated property accessors, and a Configure
 * call that sends eight settings as one record. ImpDsaStrain adds the LibDsaStrain face on top of
 * ImpDigitizerStrain. The accessors, the binding and the forwarders all expand from
 * HALQ_STRAIN_MEMBERS, so a change to that list reaches all three.
 */
#include "dsa/strain/ImpDsaStrain.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

HALQ_MODEL_ACCESSORS(HALQ_STRAIN_MEMBERS, DIGITIZER, ImpDigitizerStrain)

// Two arguments are logged under names other than their record members.
int32_t ImpDigitizerStrain::Configure(DigitizerBridgeType bridgeType, double gaugeFactor, double poissonRatio,
                                      DigitizerExcitationType excitationType, double excitationLevel,
                                      double unstrainedVoltage, double leadWireDesensitization,
                                      double leadWireResistance)
{
    // The braced list only describes the arguments; the write happens in the lambda. The lambda
    // captures by reference, so it is valid only while Configure is running.
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerStrain::Configure", "Configure",
                             {{"bridge_type", bridgeType},
                              {"gauge_factor", gaugeFactor},
                              {"poisson_ratio", poissonRatio},
                              {"excitation_type", excitationType},
                              {"excitation_level", excitationLevel},
                              {"unstrained_voltage", unstrainedVoltage},
                              {"leadwire_desensitization", leadWireDesensitization},
                              {"leadwire_resistance", leadWireResistance}},
                             [&] {
                                 zure::Object record;
                                 // The enumerations are cast explicitly so that the record carries
                                 // their integer values.
                                 record["bridge_type"] = zure::Object(static_cast<long long>(bridgeType));
                                 record["gauge_factor"] = zure::Object(gaugeFactor);
                                 record["poisson_ratio"] = zure::Object(poissonRatio);
                                 record["excitation_type"] = zure::Object(static_cast<long long>(excitationType));
                                 record["excitation_level"] = zure::Object(excitationLevel);
                                 record["unstrained_voltage"] = zure::Object(unstrainedVoltage);
                                 // This member and lead_wire_resistance are the two whose names
                                 // differ from the list above, so the two lists can't be generated
                                 // from each other.
                                 record["half_bridge_lead_wire_desensitization"] =
                                     zure::Object(leadWireDesensitization);
                                 record["lead_wire_resistance"] = zure::Object(leadWireResistance);
                                 // One put carries the whole record, so the eight settings travel
                                 // together instead of as separate property writes.
                                 root->clientManager->putGroup(group, "strain/configure", record);
                             });
}

ImpDsaStrain::ImpDsaStrain(int32_t groupIndex, ImpHalqInherent* session) : ImpDigitizerStrain(groupIndex, session)
{
    // The binding runs in the constructor body, after the base has received the group and session.
    HALQ_MODEL_BIND(HALQ_STRAIN_MEMBERS, LibDsaStrain)
}

HALQ_MODEL_FORWARDERS(HALQ_STRAIN_MEMBERS, ImpDsaStrain, ImpDigitizerStrain)
