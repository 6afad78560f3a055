// Placeholder until the compile engine lands.
namespace kalvo {}
