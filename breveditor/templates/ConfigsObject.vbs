' The per-configuration outputs of a custom-property rule.
Class ConfigsObject
    Public outObject
    Public multi

    Private Sub Class_Initialize
        Set outObject = jsObject()
        multi = False
    End Sub

    Private Sub Class_Terminate
        outObject = Empty
    End Sub

    Public Sub add(NewText, NewValue)
        If Not IsObject(outObject) Then Set outObject = jsObject()
        If IsObject(NewValue) Then
            Set outObject.Pair(NewText) = NewValue
        Else
            outObject.Pair(NewText) = NewValue
        End If
    End Sub

    Public Sub clear
        outObject = Empty
    End Sub

    ' An empty object when nothing was added since clear.
    Public Function JSON
        If IsObject(outObject) Then
            JSON = toJSON(outObject)
        Else
            JSON = "{}"
        End If
    End Function
End Class

Function CompConfig(CompConfigname)
    CompConfig = "<CompConfig>" & CompConfigname & "</CompConfig>"
End Function

