Const Pi = 3.1415926

Function Cotan(X)
    Cotan = 1 / Tan(X)
End Function

Function Arcsin(X)
    Arcsin = Atn(X / Sqr(-X * X + 1))
End Function

Function Arccos(X)
    Arccos = Atn(-X / Sqr(-X * X + 1)) + 2 * Atn(1)
End Function
