#pragma once
// Registers every language's page with the Languages category.
namespace pelorin {

class PSLanguagePanes;

void registerLanguagePanes(PSLanguagePanes& panes);

}  // namespace pelorin
