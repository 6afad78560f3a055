// Placeholder until the output engine lands.
namespace kalvo {}
