' One input-page control as its control script sees it. "bvxdef" marks a member that
' the script did not set.
Class HtmlObject
    Public text
    Public list
    Public revalue
    Public input
    Public disabled
    Public display
    Public outObject
    Private bNewList
    Private bNewValue

    Private Sub Class_Initialize
        input = "INPUT"
        revalue = ""
        text = "bvxdef"
        disabled = "bvxdef"
        display = "bvxdef"
        bNewList = False
        bNewValue = False
        Set outObject = jsObject()
    End Sub

    Private Sub Class_Terminate
        outObject = Empty
        list = Empty
    End Sub

    Public Property Get value
        value = revalue
    End Property

    Public Property Let value(v)
        revalue = v
        bNewValue = True
    End Property

    Public Sub add(NewText, NewValue)
        If Not IsObject(list) Then Set list = jsObject()
        list.Pair(NewText) = NewValue
        bNewList = True
    End Sub

    Public Sub clear
        list = Empty
        revalue = ""
        text = ""
        bNewList = False
    End Sub

    Public Function JSON
        If input = "SELECT" Then
            If bNewValue Then outObject.Pair("value") = revalue
            If CStr(text) <> "bvxdef" Then outObject.Pair("text") = text
            ' The list's JSON as a text member: toJSON escapes it once more as it writes it.
            If bNewList Then outObject.Pair("list") = toJSON(list)
        Else
            If bNewValue Then outObject.Pair("value") = revalue
        End If
        If CStr(disabled) <> "bvxdef" Then outObject.Pair("disabled") = LowerText(disabled)
        If CStr(display) <> "bvxdef" Then outObject.Pair("display") = LowerText(display)
        JSON = toJSON(outObject)
    End Function

    ' Booleans as true and false: some engines write them in the user's language.
    Private Function LowerText(v)
        If VarType(v) = 11 Then
            If v Then
                LowerText = "true"
            Else
                LowerText = "false"
            End If
        Else
            LowerText = LCase(v)
        End If
    End Function
End Class

