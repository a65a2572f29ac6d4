#pragma once
// The program's built-in action costs (81 rows) and the fixed costs of the
// actions that removing one related product runs. Both are constant data of
// the program, in a fixed order; nothing here fails except std::bad_alloc.
#include "stubs/setup/eventsystem/ActionCost.h"
#include <cstddef>
#include <cstdint>
#include <vector>

class ActionCostTable {
public:
    // Pseudo-actions and specially read names of the tables: the unit of a
    // row counted inside the installation script, the cost added for each
    // action, the cost of one chained package, the removal of related products.
    static constexpr const wchar_t* kCountRowAction = L"TW_CountRowAction";
    static constexpr const wchar_t* kDefaultActionCost = L"TW_DefaultActionCost";
    static constexpr const wchar_t* kChainProductsPseudo = L"TW_ChainProductsPseudo";
    static constexpr const wchar_t* kRemoveExistingProducts = L"RemoveExistingProducts";
    // Used when neither the package nor the built-in rows name the pseudo-action.
    static constexpr const wchar_t* kFallbackCountRowUnit = L"10";
    static constexpr int64_t kFallbackDefaultCost = 100;

    // One action of the removal of a related product and its fixed cost.
    struct RemovalStep {
        const wchar_t* actionName;
        uint64_t cost;
    };

    // The built-in rows, in table order.
    static std::vector<ActionCost> GetRows();
    // Adds every built-in row to map, keyed by ActionName, in table order.
    static void CopyTo(ActionCostMap& map);
    // The removal list, in the order the actions run; count receives its length (69).
    static const RemovalStep* GetRemovalSteps(size_t& count);
};
