// Placeholder until the solver engine lands.
namespace kalvo {}
