namespace kalvo {}
